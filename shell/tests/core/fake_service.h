// A stand-in for the market service that starts nothing: it records what the controller asks
// of it and fires the service's events when the test says so, as the main thread would run
// them. No process, no thread, no clock.
#pragma once

#include <string>
#include <vector>

#include "service.h"

namespace tarvo::testing {

class FakeService : public Service {
  public:
    struct Start {
        ServiceLaunch launch;
        std::string token;
    };

    // ---- what the test sets up ----
    bool refuseStart = false;  // start() fails, as a launch that cannot be made does

    // ---- what the controller did ----
    std::vector<Start> starts;
    int stops = 0;

    bool start(const ServiceLaunch& launch, std::string_view token, ServiceEvents events) override {
        starts.push_back({launch, std::string(token)});
        if (refuseStart) return false;
        events_ = std::move(events);
        running_ = true;
        return true;
    }
    void stop() override { ++stops; }
    bool running() const override { return running_; }

    // ---- the service's news, on command ----
    // Its first output was read: the ready line or not.
    void firstOutput(bool ready) {
        if (events_.ready) events_.ready(ready);
    }
    // The process ended (on its own, or after a stop).
    void end() {
        running_ = false;
        if (events_.ended) events_.ended();
    }

  private:
    ServiceEvents events_;
    bool running_ = false;
};

}  // namespace tarvo::testing
