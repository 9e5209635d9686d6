#pragma once

#include "common/Property.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace forms {

class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler: takes the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which destroys it, the last created
// first. Every component carries an integer Tag for the program's own use.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    Field<std::int32_t> Tag{0};
    QString Name;

    TComponent* Owner() const { return owner_; }

protected:
    // Destroys the owned components now (a form does this before its
    // window goes, so that no control outlives the widget it lives in).
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

} // namespace forms
