// Element-tree walking and evaluation shared by the hosts.
#include "host/loading/element_tree.h"

namespace panel {

// Counts entries up to the first null child, never past kMaxChildren. A null root or a null child
// list gives 0, and a list with no null among its first 1024 entries counts as 1024.
size_t ChildCount(const ElementHeader* root) {
    size_t count = 0;
    if (root == nullptr || root->children == nullptr) return 0;
    while (count < kMaxChildren && root->children[count] != nullptr) ++count;
    return count;
}

// Only icon and string elements are refreshed and run. Any other kind returns 0 and leaves its
// fields as they were.
double EvaluateElement(ElementHeader* element, VariableLookup lookup, const void* context) {
    if (element->kind == kIconElement) {
        auto* icon = reinterpret_cast<IconElement*>(element);
        icon->source.value = lookup(context, icon->source.id);
        return RunIconCallback(icon);
    }
    if (element->kind == kStringElement) {
        auto* string = reinterpret_cast<StringElement*>(element);
        for (SourceVariable& source : string->sources) source.value = lookup(context, source.id);
        return RunReadoutCallback(string);
    }
    return 0.0;
}

const FailureRecord* FindFailure(const FailureRecord* failures, int32_t key) {
    for (size_t i = 0; failures != nullptr && i < kMaxFailureRecords; ++i) {
        // The terminator test comes before the key test, so looking up key 0 stops at the (0, 0)
        // record and returns null rather than that record.
        if (failures[i].key == 0 && failures[i].action == 0) return nullptr;
        if (failures[i].key == key) return &failures[i];
    }
    return nullptr;
}

}  // namespace panel
