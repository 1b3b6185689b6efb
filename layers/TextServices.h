// Outline text for the text layer: fonts by cell height, a renderer with angle, scale and
// spacing, measuring by glyph outlines, filled, outlined and path-following text, and the
// fixed-point polylines that arc text runs along.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <vector>

namespace qv {

// A polyline point in 16.16 fixed point.
struct FixedPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const FixedPoint&, const FixedPoint&) = default;
};
using FixedPolyline = std::vector<FixedPoint>;

int32_t toFixed(double value);  // Round(value × 65536)
double fromFixed(int32_t value);

// The arc of the ellipse inscribed in rect from fromDegrees to toDegrees, counter-clockwise on
// the frame (0° = rightmost point); equal angles give the whole ellipse.
FixedPolyline arcPoints(const QRectF& rect, double fromDegrees, double toDegrees);
void reversePoints(FixedPolyline& points);
void offsetPoints(FixedPolyline& points, double dx, double dy);
// Turns the points about (cx, cy), counter-clockwise on the frame for a positive angle.
void turnPoints(FixedPolyline& points, double cx, double cy, double degrees);

// An outline font chosen by face and cell height (ascent + descent) in pixels. A face that is
// not installed or has no scalable outlines is replaced by "Arial".
class OutlineFont {
public:
    OutlineFont(const QString& face, int cellHeight, bool bold, bool italic);

    bool matches(const QString& face, int cellHeight, bool bold, bool italic) const;
    QString family() const { return reference_.family(); }
    int cellHeight() const { return cellHeight_; }
    double emPixels() const { return emPixels_; }
    double ascentPixels() const { return ascent_ * unit_; }

    // One run of text at the font's size, baseline starting at the origin, with spacing
    // pixels added after every character. Kept for the font's lifetime.
    struct Run {
        QPainterPath path;
        QRectF bounds;      // of the glyph outlines; empty for blank text
        double advance = 0;
    };
    const Run& run(const QString& text, int spacing) const;

    // Whether the face itself has outlines (else "Arial" stands in).
    static bool hasOutlines(const QString& face);

    // Antialiased coverage (Alpha8) of placed outlines, with the mask's top-left pixel
    // relative to the whole-pixel position it was placed at; kept so that a line drawn the
    // same way again is not rasterised again.
    struct Coverage {
        QImage mask;
        QPoint origin;
    };
    const Coverage* findCoverage(const QByteArray& key) const;
    const Coverage& keepCoverage(const QByteArray& key, Coverage coverage) const;

private:
    QString requestedFace_;
    int cellHeight_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    QFont reference_;      // at the reference pixel size
    double unit_ = 0;      // frame pixels per reference pixel
    double emPixels_ = 0;
    double ascent_ = 0;    // reference pixels
    // Each layer has its own font: what one keeps stays small.
    static constexpr size_t kRunBudgetBytes = size_t(8) << 20;
    static constexpr size_t kCoverageBudgetBytes = size_t(16) << 20;
    mutable QHash<QString, Run> runs_;
    mutable size_t runBytes_ = 0;
    mutable QHash<QByteArray, Coverage> coverages_;
    mutable size_t coverageBytes_ = 0;
};

// Measures and draws lines of text with the current settings, which apply to every later
// call: angle (whole degrees, counter-clockwise on the frame, kept within −180..180), scale
// factors (each within 0.001..200), spacing in pixels (within −5..20).
class TextRenderer {
public:
    virtual ~TextRenderer() = default;

    void setAngle(int64_t degrees);
    void setScale(double x, double y);
    void setSpacing(int pixels);
    int angle() const { return angle_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    int spacing() const { return spacing_; }

    // Whole-pixel height and width of the bounding box of the line's glyph outlines. A line
    // without outlines (blanks only) measures its advance by the font's ascent.
    virtual int textHeight(const QString& line, const OutlineFont& font) = 0;
    virtual int textWidth(const QString& line, const OutlineFont& font) = 0;
    // Whole pixels the line's glyph outlines reach below the baseline (0 when none do).
    virtual int textDescent(const QString& line, const OutlineFont& font)
    {
        (void)line;
        (void)font;
        return 0;
    }
    // (x, y) is where the baseline starts.
    virtual void drawText(QImage& target, double x, double y, const QString& line,
                          const OutlineFont& font, const QColor& colour) = 0;
    // Fill (skipped at alpha 0), then every contour stroked with the pen width.
    virtual void drawOutlined(QImage& target, double x, double y, const QString& line,
                              const OutlineFont& font, int penWidth, const QColor& outline,
                              const QColor& fill) = 0;
    // Characters one after another along the path, each turned along it, the spacing
    // stretched so that the text fills the whole path, the glyphs' top edge on the path.
    virtual void drawOnPath(QImage& target, const FixedPolyline& path, const QString& line,
                            const OutlineFont& font, const QColor& colour) = 0;

    // The box outside which drawText or drawOutlined (with penWidth) of the line at (x, y)
    // changes no pixel; a box over everything when the renderer cannot tell.
    virtual QRectF lineReach(double x, double y, const QString& line, const OutlineFont& font,
                             int penWidth);
    // How far from its path drawOnPath's glyphs of line can change pixels; infinite when the
    // renderer cannot tell.
    virtual double pathReach(const QString& line, const OutlineFont& font);

private:
    int angle_ = 0;
    double scaleX_ = 1;
    double scaleY_ = 1;
    int spacing_ = 0;
};

// The renderer over QPainter and QPainterPath, antialiased.
class OutlineTextRenderer : public TextRenderer {
public:
    int textHeight(const QString& line, const OutlineFont& font) override;
    int textWidth(const QString& line, const OutlineFont& font) override;
    int textDescent(const QString& line, const OutlineFont& font) override;
    void drawText(QImage& target, double x, double y, const QString& line, const OutlineFont& font,
                  const QColor& colour) override;
    void drawOutlined(QImage& target, double x, double y, const QString& line,
                      const OutlineFont& font, int penWidth, const QColor& outline,
                      const QColor& fill) override;
    void drawOnPath(QImage& target, const FixedPolyline& path, const QString& line,
                    const OutlineFont& font, const QColor& colour) override;
    QRectF lineReach(double x, double y, const QString& line, const OutlineFont& font,
                     int penWidth) override;
    double pathReach(const QString& line, const OutlineFont& font) override;

    // The glyph outlines of the line placed at (x, y) with the current settings.
    QPainterPath placedOutline(double x, double y, const QString& line,
                               const OutlineFont& font) const;

private:
    // How far from its point on a path a glyph of glyphs can reach.
    double glyphReach(const QStringList& glyphs, const OutlineFont& font) const;
    // False when no glyph of line laid along path can reach area.
    bool pathMayReach(const FixedPolyline& path, const QString& line, const OutlineFont& font,
                      const QRect& area) const;
    QRectF measuredBox(const QString& line, const OutlineFont& font) const;
    // Coverage of the line's fill (penWidth 0) or outline stroke placed at (x, y), snapped to
    // a quarter pixel; whole-pixel part returned in at.
    // Only what can reach area (the picture drawn on) is rasterised; a line that misses it
    // gives an empty coverage.
    const OutlineFont::Coverage& lineCoverage(const QRect& area, double x, double y,
                                              const QString& line, const OutlineFont& font,
                                              int penWidth, QPoint& at) const;
};

// Blends colour over target where coverage says, source over: each channel moves towards the
// colour by coverage × alpha / 255². target keeps its size and format.
void compositeCoverage(QImage& target, const QImage& coverage, const QPoint& at,
                       const QColor& colour);

}  // namespace qv
