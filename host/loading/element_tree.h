// Walking a gauge's element tree the way a host does: the root first, then
// the root's children in list order; and evaluating elements (refreshing
// their SourceVariables from the host's store, then running the callback).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/gauge_interface.h"

namespace panel {

// How far a host reads an element's lists: more children than this, or this
// many failure or highlight records without the list's end, are taken as a
// list that lost its end.
constexpr size_t kMaxChildren = 1024;
constexpr size_t kMaxFailureRecords = 64;
constexpr size_t kMaxHighlightRecords = 64;
// More images than this in one icon are taken as a count gone wrong.
constexpr int32_t kMaxImagesPerElement = 256;

// The number of children of root, up to kMaxChildren.
size_t ChildCount(const ElementHeader* root);

// Calls visit(element, child_index) for the root (child_index -1) and then
// every child in list order.
template <typename Visit>
void ForEachElement(ElementHeader* root, Visit&& visit) {
    visit(root, -1);
    const size_t count = ChildCount(root);
    for (size_t i = 0; i < count; ++i) visit(root->children[i], static_cast<int>(i));
}

// The value of a host variable; 0 for an unknown id and for id 0.
using VariableLookup = double (*)(const void* context, uint32_t id);

// Refreshes the element's SourceVariables from lookup, then runs its callback
// (RunIconCallback, RunReadoutCallback). Returns 0 for an element of another
// kind.
double EvaluateElement(ElementHeader* element, VariableLookup lookup, const void* context);

// An IconCallback result as an image index: truncated towards zero; -1 for a
// result that is no number or does not fit 32 bits (no image shows).
inline int32_t ImageIndexOf(double result) {
    if (!(result > -2147483649.0 && result < 2147483648.0)) return -1;  // NaN included
    return static_cast<int32_t>(result);
}

// Runs an IconElement's callback on its source as it stands: the result goes
// to image_index (see ImageIndexOf) and is returned. Returns 0, and leaves
// image_index alone, when it has no callback.
inline double RunIconCallback(IconElement* icon) {
    if (icon->callback == nullptr) return 0.0;
    const double result = icon->callback(&icon->source);
    icon->image_index = ImageIndexOf(result);
    return result;
}

// Runs a StringElement's callback on its sources as they stand: it writes
// its text (readers of the text stop at text_capacity) and its result is
// returned. Returns 0 when it has no callback or no buffer.
inline double RunReadoutCallback(StringElement* string) {
    if (string->callback == nullptr || string->text == nullptr || string->text_capacity == 0) return 0.0;
    return string->callback(string->sources[0].value, string);
}

// The first record of failures with this key, or null; reads at most 64
// records when the (0, 0) terminator is missing.
const FailureRecord* FindFailure(const FailureRecord* failures, int32_t key);

}  // namespace panel
