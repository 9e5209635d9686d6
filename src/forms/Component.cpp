/*
 * Keeps the ownership tree: a component enters its owner's list when made, and on destruction
 * deletes what it owns before leaving that list.
 */
#include "forms/Component.h"

#include <algorithm>

namespace forms {

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) {
        owner_->components_.push_back(this);
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // With no owner set, the destructor skips searching the list it was just popped from.
        last->owner_ = nullptr;
        delete last;
    }
}

} // namespace forms
