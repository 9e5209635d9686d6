/*
 * Keeps unowned form pointers in two lists, one in creation order and one running from back to
 * front.
 */
#include "forms/FormRegistry.h"

#include <algorithm>

namespace forms {

void FormRegistry::Add(TForm* form) {
    all_.push_back(form);
    if (!main_) {
        main_ = form;
    }
}

void FormRegistry::Remove(TForm* form) {
    std::erase(all_, form);
    std::erase(shown_, form);
    // No remaining form is promoted; the next one added becomes the main form.
    if (main_ == form) {
        main_ = nullptr;
    }
}

void FormRegistry::BringToFront(TForm* form) {
    // With A, B, C shown, raising A gives B, C, A.
    std::erase(shown_, form);
    shown_.push_back(form);
}

void FormRegistry::MarkShown(TForm* form) {
    if (std::find(shown_.begin(), shown_.end(), form) == shown_.end()) {
        shown_.push_back(form);
    }
}

void FormRegistry::MarkHidden(TForm* form) {
    std::erase(shown_, form);
}

} // namespace forms
