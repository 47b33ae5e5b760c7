// Decoding a gauge's bitmaps and finding their runs.
#include "host/picture/panel_image.h"

#include "platform/posix/resource_table.h"

namespace panel {

// Decodes first and returns at once on failure, so runs stay empty and loaded stays false. A pixel
// belongs to a run when its palette colour is non-zero, so only palette entries that are exactly 0
// are skipped when drawing.
bool PrepareImage(const unsigned char* bytes, size_t length, PanelImage* image, std::string* problem) {
    if (!DecodeBitmap(bytes, length, &image->bitmap, problem)) return false;
    const IndexedBitmap& bitmap = image->bitmap;
    const uint8_t* pixels = bitmap.pixels.data();
    image->runs.Find(bitmap.width, bitmap.height, [&](int32_t x, int32_t y) {
        // The row-major index is computed in size_t, so width times height cannot overflow int32
        // on a large bitmap.
        return bitmap.palette[pixels[size_t(y) * size_t(bitmap.width) + size_t(x)]] != 0;
    });
    image->loaded = true;
    return true;
}

std::vector<PanelImage> LoadElementImages(const ResourceTable* resources, const ElementHeader& element,
                                          std::vector<std::string>* problems) {
    // A static element takes one image; only an icon element reads its own image_count.
    int32_t count = 1;
    if (element.kind == kIconElement) {
        count = reinterpret_cast<const IconElement&>(element).image_count;
        if (count < 0) count = 0;
        if (count > kMaxImagesPerElement) {
            problems->push_back("an element claims " + std::to_string(count) + " images; the host loads the first " +
                                std::to_string(kMaxImagesPerElement));
            count = kMaxImagesPerElement;
        }
    }
    std::vector<PanelImage> images(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Images sit three ids apart: resource_id 100 gives 100, 103, 106. The sum is taken in
        // int64 so it cannot wrap, and an id outside 0..UINT32_MAX counts as missing without a
        // lookup.
        const int64_t id = int64_t(element.resource_id) + 3 * int64_t(i);
        const ResourceEntry* entry =
            id >= 0 && id <= UINT32_MAX ? FindResourceEntry(resources, static_cast<uint32_t>(id), "BITMAP") : nullptr;
        if (entry == nullptr) {
            problems->push_back("no bitmap resource " + std::to_string(id));
            // The skipped slot stays a default, not-loaded image, so images[i] still belongs to id
            // resource_id + 3 * i.
            continue;
        }
        std::string problem;
        if (!PrepareImage(entry->data, entry->size, &images[size_t(i)], &problem))
            problems->push_back("bitmap " + std::to_string(id) + ": " + problem);
    }
    return images;
}

}  // namespace panel
