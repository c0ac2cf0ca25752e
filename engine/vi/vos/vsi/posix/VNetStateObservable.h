// Process-wide list of network-state observers, notified newest first.
#pragma once

namespace _tavin_vi {

class CVNetStateObserver {
public:
    virtual void OnNetStateChanged() = 0;

protected:
    ~CVNetStateObserver() = default;
};

class CVObservable {
public:
    virtual void AddObserver(CVNetStateObserver* observer) = 0;
    virtual void RemoveObserver(CVNetStateObserver* observer) = 0;
    virtual void RemoveAllObservers() = 0;
    virtual void Notify() = 0;

protected:
    ~CVObservable() = default;
};

// Created on first GetInstance and never destroyed. Has no lock: the reachability
// monitor and the observers use it from one thread.
class CVNetStateObservable : public CVObservable {
public:
    static CVNetStateObservable* GetInstance();

    void AddObserver(CVNetStateObserver* observer) override;
    void RemoveObserver(CVNetStateObserver* observer) override;
    void RemoveAllObservers() override;
    void Notify() override;

private:
    struct Node {
        CVNetStateObserver* observer;
        Node* next;
    };
    Node* head_ = nullptr;
};

}  // namespace _tavin_vi
