// Window frames kept across runs under a name: a small key file in the XDG config home, one
// group per name.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tarvo::gtk {

struct Frame {
    // The top-left corner; absent where positions cannot be set.
    std::optional<int> x;
    std::optional<int> y;
    int width = 0;
    int height = 0;
    bool maximised = false;
    bool operator==(const Frame&) const = default;
};

class FrameStore {
  public:
    // The file is <config home>/tarvodesk/frames.ini; nothing is read or written yet.
    FrameStore();
    explicit FrameStore(std::string path) : path_(std::move(path)) {}

    // Nothing when the group is missing, its size is missing or not positive, or only one of
    // the corner's coordinates is there.
    std::optional<Frame> load(const std::string& name) const;
    // Writes the frame unless it is the one last written under the name. Folders that have to
    // be made get mode 0700; a failed write loses only this frame.
    void save(const std::string& name, const Frame& frame);

  private:
    std::string path_;
    std::map<std::string, Frame> written_;
};

}  // namespace tarvo::gtk
