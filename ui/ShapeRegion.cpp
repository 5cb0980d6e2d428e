/*
 * Cuts a picture into the set of its non-white pixels, stored as one-pixel-high runs. All runs sit
 * in one vector in row order, and a second vector marks where each row's runs begin, so Contains
 * only has to look at the runs of a single row.
 */
#include "ui/ShapeRegion.h"

ShapeRegion ShapeRegion::FromPicture(const platform::Image& picture) {
    ShapeRegion shape;
    // There are height + 1 entries: one start per row plus a closing end, so the runs of row y are
    // always the range from m_rowStart[y] up to m_rowStart[y + 1].
    shape.m_rowStart.reserve(static_cast<size_t>(picture.Height()) + 1);
    for (int y = 0; y < picture.Height(); ++y) {
        shape.m_rowStart.push_back(shape.m_runs.size());
        int x = 0;
        while (x < picture.Width()) {
            while (x < picture.Width() && platform::IsPureWhite(picture.Pixel(x, y))) ++x;
            int start = x;
            while (x < picture.Width() && !platform::IsPureWhite(picture.Pixel(x, y))) ++x;
            // When a row ends in white, start and x both equal the width, so no empty run is
            // added.
            if (x > start) shape.m_runs.push_back(UiRect{start, y, x - start, 1});
        }
    }
    shape.m_rowStart.push_back(shape.m_runs.size());
    return shape;
}

bool ShapeRegion::Contains(int x, int y) const {
    // A row outside 0 to height-1 contains nothing. For a default shape m_rowStart is empty, so
    // every point fails this test.
    if (y < 0 || static_cast<size_t>(y) + 1 >= m_rowStart.size()) return false;
    for (size_t i = m_rowStart[static_cast<size_t>(y)]; i < m_rowStart[static_cast<size_t>(y) + 1]; ++i) {
        const UiRect& run = m_runs[i];
        if (x >= run.x && x < run.x + run.width) return true;
    }
    return false;
}
