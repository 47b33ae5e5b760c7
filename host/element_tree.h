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

// Refreshes the element's SourceVariables from lookup, then runs its callback:
// an IconElement's result goes to image_index (see ImageIndexOf) and is
// returned; a StringElement's callback writes its text and its result is
// returned (readers of the text stop at text_capacity). Returns 0
// for an element with no callback, or a StringElement with no buffer.
double EvaluateElement(ElementHeader* element, VariableLookup lookup, const void* context);

// An IconCallback result as an image index: truncated towards zero; -1 for a
// result that is no number or does not fit 32 bits (no image shows).
int32_t ImageIndexOf(double result);

// The first record of failures with this key, or null; reads at most 64
// records when the (0, 0) terminator is missing.
const FailureRecord* FindFailure(const FailureRecord* failures, int32_t key);

}  // namespace panel
