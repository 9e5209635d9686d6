#pragma once

#include <vector>

namespace forms {

class TForm;

// The forms of an application: all of them in creation order, the first
// being the main form, and those that are shown, the front one last. Only
// the front shown form is on screen; the form code maps and withdraws the
// windows, this only keeps the order.
//
// Threading: user-interface thread only, like the forms.
class FormRegistry {
public:
    // The first form added becomes the main form.
    void Add(TForm* form);
    // Forgets the form everywhere; the main form's place stays empty.
    void Remove(TForm* form);

    TForm* Main() const { return main_; }
    const std::vector<TForm*>& All() const { return all_; }
    const std::vector<TForm*>& Shown() const { return shown_; }
    // The shown form in front of the others, or null.
    TForm* Front() const { return shown_.empty() ? nullptr : shown_.back(); }

    // Puts the form in front of the shown ones, shown or not before.
    void BringToFront(TForm* form);
    // A form that was not shown joins in front; one that was keeps its place.
    void MarkShown(TForm* form);
    void MarkHidden(TForm* form);

private:
    std::vector<TForm*> all_;
    std::vector<TForm*> shown_;
    TForm* main_ = nullptr;
};

} // namespace forms
