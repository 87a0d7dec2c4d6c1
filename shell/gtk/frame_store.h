// Window frames kept across runs under a name (Linux's frame autosave): a small key file in
// the XDG config home, one group per name.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tarvo::gtk {

struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Frame&) const = default;
};

class FrameStore {
  public:
    // The file is <config home>/tarvodesk/frames.ini; nothing is read or written yet.
    FrameStore();
    explicit FrameStore(std::string path) : path_(std::move(path)) {}

    std::optional<Frame> load(const std::string& name) const;
    // Writes the frame unless it is the one last written under the name. Folders that have to
    // be made get mode 0700; a failed write loses only this frame.
    void save(const std::string& name, const Frame& frame);

  private:
    std::string path_;
    std::map<std::string, Frame> written_;
};

}  // namespace tarvo::gtk
