/*
 * Process-wide singleton holding a singly linked list of observer nodes. AddObserver pushes at the
 * head, so Notify reaches the newest first. RemoveAllObservers frees the nodes but never the
 * observers.
 */
#include "vi/vos/vsi/posix/VNetStateObservable.h"

#include "vi/vos/VMem.h"

namespace _tavin_vi {

CVNetStateObservable* CVNetStateObservable::GetInstance() {
    static CVNetStateObservable* instance = VNew<CVNetStateObservable>(V_FILE_LINE);
    return instance;
}

void CVNetStateObservable::AddObserver(CVNetStateObserver* observer) {
    // Adding the same observer twice makes two nodes, and it is then notified twice.
    Node* node = VNew<Node>(V_FILE_LINE, Node{observer, head_});
    if (node) head_ = node;
}

void CVNetStateObservable::RemoveObserver(CVNetStateObserver* observer) {
    // Walking links rather than nodes lets a head match and a middle match be unlinked the same
    // way. Only the first match is removed.
    for (Node** link = &head_; *link; link = &(*link)->next) {
        if ((*link)->observer != observer) continue;
        Node* gone = *link;
        *link = gone->next;
        VDelete(gone);
        return;
    }
}

void CVNetStateObservable::RemoveAllObservers() {
    while (head_) {
        Node* next = head_->next;
        VDelete(head_);
        head_ = next;
    }
}

void CVNetStateObservable::Notify() {
    for (Node* n = head_; n; n = n->next) n->observer->OnNetStateChanged();
}

}  // namespace _tavin_vi
