/* The gauge interface shared by the gauge modules and every host that runs
 * them: the description records a module publishes, the host's service table,
 * the callback shapes and the two exports the host binds through.
 *
 * Plain C so that any host, in any language, can include it. The layouts are
 * ours: fixed-width fields and pointer-sized handles, so 32- and 64-bit builds
 * both work. Fields marked "host" are the host's working state; a module
 * leaves them 0 in its description. */
#ifndef GAUGE_INTERFACE_H
#define GAUGE_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define GAUGE_EXPORT __declspec(dllexport)
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

enum {
    kGaugeHeaderVersion = 610,
    kLinkageModuleId = 0x13,
    kImportPanelServicesId = 0x0F,
    kBackgroundResourceId = 1000
};

/* Element kinds. */
enum ElementKind {
    kStaticElement = 0,
    kStringElement = 2,
    kIconElement = 4
};

/* ImageFlags bits. */
enum ImageFlags {
    kImageTransparent = 0x1, /* black pixels of the image are not drawn */
    kImageErase = 0x2,       /* the element's area is erased before it is redrawn */
    kImageBright = 0x4       /* not dimmed by the panel lighting */
};

/* Special-instrumentation flags. */
enum {
    kSpecialAltitudeTunable = 1,
    kSpecialHeadingTunable = 2
};

/* Host failure keys and actions used by the modules. */
enum {
    kFailureKeyElectrical = 1,
    kFailureActionNotDrawn = 3
};

/* Mouse-area record kinds, cursors and flags. */
enum MouseAreaKind {
    kMouseEndOfList = 0,
    kMouseParent = 1,
    kMouseChild = 2,
    kMouseEndParent = 3
};
enum MouseCursor {
    kCursorNone = -1,
    kCursorUpArrow = 1,
    kCursorDownArrow = 2,
    kCursorHand = 5
};
#define kMouseLeftClick 0x20000000u
#define kMouseRepeat 0x00200000u

/* StringElement draw-text flags: centred horizontally and vertically, single line. */
#define kDrawTextCentredSingleLine 0x25u

typedef struct GaugeHeader GaugeHeader;
typedef struct ElementHeader ElementHeader;
typedef struct StringElement StringElement;

/* A (host failure key, action) pair; a list ends with (0, 0). */
typedef struct FailureRecord {
    int32_t key;
    int32_t action;
} FailureRecord;

/* One host variable an element reads: the id the module declares (0 = none)
 * and its current value, written by the host before the callback runs. */
typedef struct SourceVariable {
    uint32_t id;
    uint32_t reserved;
    double value;
} SourceVariable;

/* (host selection id, first character, last character), inclusive, from 0;
 * a list ends with an all-zero record. */
typedef struct HighlightList {
    int32_t selection_id;
    int32_t first_char;
    int32_t last_char;
} HighlightList;

typedef struct MousePoint {
    int32_t x;
    int32_t y;
} MousePoint;

typedef struct PixelSize {
    int32_t width;
    int32_t height;
} PixelSize;

/* Writes the readout's text into element->text (never more than
 * element->text_capacity bytes, NUL included) and returns the value shown.
 * value is the current value of the element's first SourceVariable. */
typedef double (*ReadoutCallback)(double value, StringElement* element);

/* Returns the index (0 = first) of the image to show, as a whole number. */
typedef double (*IconCallback)(const SourceVariable* source);

/* Called on a click; reads neither argument and returns 0. */
typedef int32_t (*MouseHandler)(const MousePoint* point, uint32_t mouse_flags);

/* Fields common to every element; every element record starts with one. */
struct ElementHeader {
    int32_t kind;        /* ElementKind */
    int32_t resource_id; /* first image; -1 for a StringElement */
    int32_t x;           /* position in background pixels */
    int32_t y;
    GaugeHeader* gauge;             /* back to the module's header */
    ElementHeader* const* children; /* null-terminated; only the root has one */
    const FailureRecord* failures;  /* null or a list ended by (0, 0) */
    uint32_t image_flags;           /* ImageFlags */
    uint32_t special_flags;         /* special-instrumentation flags */
    PixelSize image_size;           /* host: pixel size of the image it loaded */
    void* host_state;               /* host */
};

typedef struct StaticElement {
    ElementHeader header;
} StaticElement;

typedef struct IconElement {
    ElementHeader header;
    SourceVariable source;
    IconCallback callback;
    int32_t image_count; /* images are resource_id + 3 * i */
    int32_t image_index; /* host: the index the callback last returned */
} IconElement;

struct StringElement {
    ElementHeader header;
    SourceVariable sources[3];
    ReadoutCallback callback;
    char* text;             /* host: the buffer, provided before the first callback */
    uint32_t text_capacity; /* host: the buffer's size in bytes, NUL included */
    int32_t box_width;
    int32_t box_height;
    uint32_t text_color;       /* 0x00BBGGRR */
    uint32_t background_color; /* 0x00BBGGRR */
    uint32_t highlight_color;  /* 0x00BBGGRR */
    const char* font_face;
    int32_t font_weight;
    int32_t font_charset;
    uint32_t draw_text_flags;
    int32_t max_chars;
    const HighlightList* highlights; /* null or a list ended by an all-zero record */
};

typedef struct MouseArea {
    int32_t kind; /* MouseAreaKind */
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t cursor; /* MouseCursor */
    int32_t help_id;
    uint32_t mouse_flags;
    uint32_t event_id; /* HostEventId the host sends itself on a click; 0 for none */
    MouseHandler handler;
    uintptr_t extra;
} MouseArea;

/* The seven routines the host drives a gauge through, in this order. */
typedef struct GaugeRoutines {
    void (*query)(void);
    void (*install)(uintptr_t resource_handle);
    void (*initialize)(void);
    void (*update)(void);
    void (*generate)(uint32_t phase);
    void (*draw)(void);
    void (*kill)(void);
} GaugeRoutines;

struct GaugeHeader {
    int32_t version; /* kGaugeHeaderVersion */
    const char* name;
    ElementHeader* const* element_list; /* null-terminated; holds the root */
    GaugeRoutines routines;
    int32_t default_width_mm;
    int32_t default_height_mm;
    void* host_state; /* host */
};

/* The host's services, in table order. No result is read by a module. */
typedef struct PanelServices {
    void (*QueryElements)(ElementHeader* root);
    void (*InstallElements)(ElementHeader* root, uintptr_t resource_handle);
    void (*InitializeElements)(ElementHeader* root);
    void (*UpdateElements)(ElementHeader* root);
    void (*GenerateElements)(ElementHeader* root, uint32_t phase);
    void (*PlotElements)(ElementHeader* root);
    void (*KillElements)(ElementHeader* root);
    void (*InstallMouseAreas)(MouseArea* areas, GaugeHeader* gauge, const PixelSize* background_size);
    void (*RegisterMouseAreas)(MouseArea* areas, GaugeHeader* gauge);
    void (*UnregisterMouseAreas)(MouseArea* areas, GaugeHeader* gauge);
    void (*TriggerEvent)(uint32_t event_id, uint32_t value);
} PanelServices;

/* Export "Linkage": what the host reads first. */
typedef struct ModuleLinkage {
    uint32_t module_id; /* kLinkageModuleId */
    void (*module_init)(void);
    void (*module_deinit)(void);
    uintptr_t reserved[3];
    GaugeHeader* gauges[2]; /* the module's one header, then null */
} ModuleLinkage;

typedef struct ImportEntry {
    uint32_t id;
    const PanelServices* services;
} ImportEntry;

/* Export "ImportTable": the host writes its PanelServices into entry 0
 * (id kImportPanelServicesId) before it calls any gauge routine; (0, null) ends it. */
typedef struct ModuleImportTable {
    ImportEntry entries[2];
} ModuleImportTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* GAUGE_INTERFACE_H */
