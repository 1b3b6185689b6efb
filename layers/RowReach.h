// The rows of a frame that drawing may change: every row, none, or some bands of rows. Layers
// report it for a time before they draw, so that a caller can leave the other rows alone.
#pragma once

#include <vector>

namespace qv {

// Rows [top, bottom) of a frame.
struct FrameRows {
    int top = 0;
    int bottom = 0;
    friend bool operator==(const FrameRows&, const FrameRows&) = default;
};

class RowReach {
public:
    static RowReach none() { return RowReach(false); }
    static RowReach everyRow() { return RowReach(true); }
    // The rows from y = top to y = bottom: every row a pixel between them touches.
    static RowReach between(double top, double bottom);

    bool allRows() const { return all_; }
    bool empty() const { return !all_ && bands_.empty(); }
    // Ascending and apart; meaningless when allRows().
    const std::vector<FrameRows>& bands() const { return bands_; }

    // Adds other's rows to these.
    void add(const RowReach& other);

private:
    explicit RowReach(bool all) : all_(all) {}
    void addBand(FrameRows band);

    bool all_ = false;
    std::vector<FrameRows> bands_;
};

}  // namespace qv
