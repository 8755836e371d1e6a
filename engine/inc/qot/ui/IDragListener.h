#pragma once
// The process-wide registry of drag listeners: the tools that react to drag gestures. Listeners can
// come and go at any time, also while they are being notified: during a notification pass additions
// and removals wait until the pass ends, so the list being walked never changes under it.
//
// The registry does not own its listeners; a listener removes itself before it goes away.
namespace qoz {
class CPropTable;
}

namespace qoz::qot::ui {

class IDragListener {
 public:
  virtual ~IDragListener() = default;
  // A drag-and-drop event described by its drag event table (DragEvents.h).
  virtual void OnDragEvent(CPropTable& event) = 0;
};

// Outside a pass: appended unless already there. During one: queued.
void AddDragListener(IDragListener* listener);
// Outside a pass: erased when present, the others keep their order. During one: queued.
void RemoveDragListener(IDragListener* listener);
// Calls every listener registered when the pass starts, once each, in registration order; then
// applies the queued changes in the order they were asked for. A pass started from inside a
// listener walks the same list and leaves the queued changes to the outer pass.
void NotifyDragListeners(CPropTable& event);
// The listeners as they stand (queued changes not applied), for checks.
unsigned GetDragListenerCount();
IDragListener* GetDragListener(unsigned i);
// Frees the registry; a later add or remove makes a new one.
void ReleaseDragListeners();

}  // namespace qoz::qot::ui
