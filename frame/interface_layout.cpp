// The byte layout of the gauge interface's records (frame/gauge_interface.h),
// fixed here for 32- and 64-bit builds: a host reads these records as it was
// built to, so a change of size or offset must be a deliberate edit of this
// table too. The 32-bit numbers are those of 32-bit Windows, where a double
// in a record starts on an 8-byte boundary. Every module compiles this file.
#include <stddef.h>

#include "frame/gauge_interface.h"

namespace {

// The first number on a 32-bit build, the second on a 64-bit one.
constexpr size_t Bytes32Or64(size_t bytes32, size_t bytes64) { return sizeof(void*) == 8 ? bytes64 : bytes32; }

// Bytes32Or64 takes the 64-bit number only when pointers are 8 bytes, so any other pointer size
// would be checked against the 32-bit numbers; this stops the build instead.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);

// A record of int32 fields only is one size on both builds: 8 bytes here, with action right after
// key.
static_assert(sizeof(FailureRecord) == Bytes32Or64(8, 8));
static_assert(offsetof(FailureRecord, action) == Bytes32Or64(4, 4));

// reserved fills bytes 4 to 7, so value starts on its 8-byte boundary at 8 with no hidden padding,
// and the record is 16 bytes on both builds.
static_assert(sizeof(SourceVariable) == Bytes32Or64(16, 16));
static_assert(offsetof(SourceVariable, reserved) == Bytes32Or64(4, 4));
static_assert(offsetof(SourceVariable, value) == Bytes32Or64(8, 8));

// Three int32 fields, 12 bytes with no padding, so a list's records sit 12 bytes apart.
static_assert(sizeof(HighlightList) == Bytes32Or64(12, 12));
static_assert(offsetof(HighlightList, first_char) == Bytes32Or64(4, 4));
static_assert(offsetof(HighlightList, last_char) == Bytes32Or64(8, 8));

static_assert(sizeof(MousePoint) == Bytes32Or64(8, 8));
static_assert(offsetof(MousePoint, y) == Bytes32Or64(4, 4));

static_assert(sizeof(PixelSize) == Bytes32Or64(8, 8));
static_assert(offsetof(PixelSize, height) == Bytes32Or64(4, 4));

// The four int32 fields fill bytes 0 to 15; after that the pointers set the pace: on 64-bit gauge,
// children and failures take 16, 24 and 32, the two flags 40 and 44, image_size 48 and host_state
// 56, ending at 64.
static_assert(sizeof(ElementHeader) == Bytes32Or64(48, 64));
static_assert(offsetof(ElementHeader, resource_id) == Bytes32Or64(4, 4));
static_assert(offsetof(ElementHeader, x) == Bytes32Or64(8, 8));
static_assert(offsetof(ElementHeader, y) == Bytes32Or64(12, 12));
static_assert(offsetof(ElementHeader, gauge) == Bytes32Or64(16, 16));
static_assert(offsetof(ElementHeader, children) == Bytes32Or64(20, 24));
static_assert(offsetof(ElementHeader, failures) == Bytes32Or64(24, 32));
static_assert(offsetof(ElementHeader, image_flags) == Bytes32Or64(28, 40));
static_assert(offsetof(ElementHeader, special_flags) == Bytes32Or64(32, 44));
static_assert(offsetof(ElementHeader, image_size) == Bytes32Or64(36, 48));
static_assert(offsetof(ElementHeader, host_state) == Bytes32Or64(44, 56));

// StaticElement adds nothing to its header, so both are the same size.
static_assert(sizeof(StaticElement) == Bytes32Or64(48, 64));

// source follows the header at 48 or 64, both 8-aligned; on 32-bit the fields after callback end
// at 76, and the double in source rounds the size up to 80.
static_assert(sizeof(IconElement) == Bytes32Or64(80, 96));
static_assert(offsetof(IconElement, source) == Bytes32Or64(48, 64));
static_assert(offsetof(IconElement, callback) == Bytes32Or64(64, 80));
static_assert(offsetof(IconElement, image_count) == Bytes32Or64(68, 88));
static_assert(offsetof(IconElement, image_index) == Bytes32Or64(72, 92));

// The three sources take 48 bytes, putting callback at 96 or 112; on 64-bit text_capacity and the
// five 4-byte fields after it run from 128 to 152, where font_face lands aligned.
static_assert(sizeof(StringElement) == Bytes32Or64(152, 184));
static_assert(offsetof(StringElement, sources) == Bytes32Or64(48, 64));
static_assert(offsetof(StringElement, callback) == Bytes32Or64(96, 112));
static_assert(offsetof(StringElement, text) == Bytes32Or64(100, 120));
static_assert(offsetof(StringElement, text_capacity) == Bytes32Or64(104, 128));
static_assert(offsetof(StringElement, box_width) == Bytes32Or64(108, 132));
static_assert(offsetof(StringElement, box_height) == Bytes32Or64(112, 136));
static_assert(offsetof(StringElement, text_color) == Bytes32Or64(116, 140));
static_assert(offsetof(StringElement, background_color) == Bytes32Or64(120, 144));
static_assert(offsetof(StringElement, highlight_color) == Bytes32Or64(124, 148));
static_assert(offsetof(StringElement, font_face) == Bytes32Or64(128, 152));
static_assert(offsetof(StringElement, font_weight) == Bytes32Or64(132, 160));
static_assert(offsetof(StringElement, font_charset) == Bytes32Or64(136, 164));
static_assert(offsetof(StringElement, draw_text_flags) == Bytes32Or64(140, 168));
static_assert(offsetof(StringElement, max_chars) == Bytes32Or64(144, 172));
static_assert(offsetof(StringElement, highlights) == Bytes32Or64(148, 176));

// The nine int32 fields end at 36; a 64-bit build pads four bytes so handler starts at 40, which
// is why the 64-bit record is 56 rather than 52.
static_assert(sizeof(MouseArea) == Bytes32Or64(44, 56));
static_assert(offsetof(MouseArea, x) == Bytes32Or64(4, 4));
static_assert(offsetof(MouseArea, y) == Bytes32Or64(8, 8));
static_assert(offsetof(MouseArea, width) == Bytes32Or64(12, 12));
static_assert(offsetof(MouseArea, height) == Bytes32Or64(16, 16));
static_assert(offsetof(MouseArea, cursor) == Bytes32Or64(20, 20));
static_assert(offsetof(MouseArea, help_id) == Bytes32Or64(24, 24));
static_assert(offsetof(MouseArea, mouse_flags) == Bytes32Or64(28, 28));
static_assert(offsetof(MouseArea, event_id) == Bytes32Or64(32, 32));
static_assert(offsetof(MouseArea, handler) == Bytes32Or64(36, 40));
static_assert(offsetof(MouseArea, extra) == Bytes32Or64(40, 48));

// Seven function pointers in the order of FRAME_GAUGE_ROUTINES: 7 × 4 = 28 or 7 × 8 = 56 bytes.
static_assert(sizeof(GaugeRoutines) == Bytes32Or64(28, 56));
static_assert(offsetof(GaugeRoutines, install) == Bytes32Or64(4, 8));
static_assert(offsetof(GaugeRoutines, initialize) == Bytes32Or64(8, 16));
static_assert(offsetof(GaugeRoutines, update) == Bytes32Or64(12, 24));
static_assert(offsetof(GaugeRoutines, generate) == Bytes32Or64(16, 32));
static_assert(offsetof(GaugeRoutines, draw) == Bytes32Or64(20, 40));
static_assert(offsetof(GaugeRoutines, kill) == Bytes32Or64(24, 48));

// On 64-bit the int32 version is followed by 4 bytes of padding before name; routines spans 24 to
// 80 (12 to 40 on 32-bit), then the two sizes and host_state.
static_assert(sizeof(GaugeHeader) == Bytes32Or64(52, 96));
static_assert(offsetof(GaugeHeader, name) == Bytes32Or64(4, 8));
static_assert(offsetof(GaugeHeader, element_list) == Bytes32Or64(8, 16));
static_assert(offsetof(GaugeHeader, routines) == Bytes32Or64(12, 24));
static_assert(offsetof(GaugeHeader, default_width_mm) == Bytes32Or64(40, 80));
static_assert(offsetof(GaugeHeader, default_height_mm) == Bytes32Or64(44, 84));
static_assert(offsetof(GaugeHeader, host_state) == Bytes32Or64(48, 88));

// Eleven pointers in table order, each 4 or 8 bytes after the last: 44 or 88 bytes in all.
static_assert(sizeof(PanelServices) == Bytes32Or64(44, 88));
static_assert(offsetof(PanelServices, InstallElements) == Bytes32Or64(4, 8));
static_assert(offsetof(PanelServices, InitializeElements) == Bytes32Or64(8, 16));
static_assert(offsetof(PanelServices, UpdateElements) == Bytes32Or64(12, 24));
static_assert(offsetof(PanelServices, GenerateElements) == Bytes32Or64(16, 32));
static_assert(offsetof(PanelServices, PlotElements) == Bytes32Or64(20, 40));
static_assert(offsetof(PanelServices, KillElements) == Bytes32Or64(24, 48));
static_assert(offsetof(PanelServices, InstallMouseAreas) == Bytes32Or64(28, 56));
static_assert(offsetof(PanelServices, RegisterMouseAreas) == Bytes32Or64(32, 64));
static_assert(offsetof(PanelServices, UnregisterMouseAreas) == Bytes32Or64(36, 72));
static_assert(offsetof(PanelServices, TriggerEvent) == Bytes32Or64(40, 80));

// On 64-bit module_init starts at 8 after padding; the three reserved words span 24 to 48, then
// the two gauge pointers end the record at 64.
static_assert(sizeof(ModuleLinkage) == Bytes32Or64(32, 64));
static_assert(offsetof(ModuleLinkage, module_init) == Bytes32Or64(4, 8));
static_assert(offsetof(ModuleLinkage, module_deinit) == Bytes32Or64(8, 16));
static_assert(offsetof(ModuleLinkage, reserved) == Bytes32Or64(12, 24));
static_assert(offsetof(ModuleLinkage, gauges) == Bytes32Or64(24, 48));

// id is padded to pointer alignment on 64-bit, so services sits at 8 and an entry is 16 bytes; the
// table's two entries make 16 or 32.
static_assert(sizeof(ImportEntry) == Bytes32Or64(8, 16));
static_assert(offsetof(ImportEntry, services) == Bytes32Or64(4, 8));

static_assert(sizeof(ModuleImportTable) == Bytes32Or64(16, 32));

}  // namespace
