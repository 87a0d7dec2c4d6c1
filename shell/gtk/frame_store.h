// Window frames kept across runs under a name: a small key file in the XDG config home, one
// group per name. It stores and reads values; what they mean is the core's (kept_frame.h).
#pragma once

#include <optional>
#include <string>

#include "platform.h"

namespace tarvo::gtk {

class FrameStore {
  public:
    // The file is <config home>/tarvodesk/frames.ini; nothing is read or written yet.
    FrameStore();
    explicit FrameStore(std::string path) : path_(std::move(path)) {}

    // The group's values, each absent when missing or not a number; nothing when the file has
    // no such group.
    std::optional<KeptFrame> load(const std::string& name) const;
    // Writes the frame's values into the group, leaving the others as they were. Folders that
    // have to be made get mode 0700; a failed write loses only this frame.
    void save(const std::string& name, const KeptFrame& frame);

  private:
    std::string path_;
};

}  // namespace tarvo::gtk
