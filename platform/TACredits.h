#pragma once
// The credits scroller: lines of text that scroll through a small area without
// end, blended into the background at the top and bottom edges.
//
// Contract:
// - The lines form one block, one font line apart. With Direction sdForward the
//   block moves down one pixel per step: a pass starts with the block's top at
//   -(block height) - 15, wholly above the area, and its last step is the one
//   before the top reaches the area's bottom edge (top == height()); then the
//   next pass starts from above. sdBackward runs the same pass upwards, from
//   wholly below (top == height() + 15) until the bottom edge of the block has
//   left the top (top + block height == 0).
// - A step is one Interval of a monotonic clock, counted whether the widget is
//   visible or not, so a hidden scroller reopens wherever its pass has got to.
//   The repaint timer runs only while the widget is visible and animating.
//   Changing Interval or stopping Animate keeps the step reached so far.
// - Smooth blends the text into Color over SmoothTop / SmoothBottom pixel rows
//   at the top / bottom of the area inside the border: fully Color at the edge,
//   fully text past the blend.
// - TextOffset is the distance in pixels between the text and the inner edge
//   it is aligned to (left for taLeft, right for taRight).
// - Each font comes with its colour. LinkFont and AnchorFont are kept for
//   lines that are links; plain lines use Font. BackgroundImage is drawn under the text,
//   ForegroundImage over it, both stretched to the area; either may be empty.
// GUI thread only.

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>

class QPainter;
class QTimer;

enum TScrollDirection { sdForward, sdBackward };
enum TSmoothPart { spTop = 0x1, spBottom = 0x2 };
Q_DECLARE_FLAGS(TSmoothParts, TSmoothPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSmoothParts)
enum TTextAlign { taLeft, taCenter, taRight };

struct TCreditsFont {
    QFont font;
    QColor color = Qt::black;
};

class TACredits : public QWidget {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock; tests may give their own.
    using Clock = std::function<qint64()>;

    explicit TACredits(QWidget* parent = nullptr);

    QStringList Credits() const { return credits_; }
    void SetCredits(const QStringList& lines);
    bool Animate() const { return animate_; }
    void SetAnimate(bool animate);
    int Interval() const { return intervalMs_; }
    void SetInterval(int milliseconds); // at least 1
    TScrollDirection Direction() const { return direction_; }
    void SetDirection(TScrollDirection direction);
    TSmoothParts Smooth() const { return smooth_; }
    void SetSmooth(TSmoothParts parts);
    int SmoothTop() const { return smoothTop_; }
    void SetSmoothTop(int rows);
    int SmoothBottom() const { return smoothBottom_; }
    void SetSmoothBottom(int rows);
    int TextOffset() const { return textOffset_; }
    void SetTextOffset(int pixels);
    TTextAlign TextAlign() const { return textAlign_; }
    void SetTextAlign(TTextAlign align);
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    QColor BorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& color);
    bool ShowBorder() const { return showBorder_; }
    void SetShowBorder(bool show);
    TCreditsFont Font() const { return font_; }
    void SetFont(const TCreditsFont& font);
    TCreditsFont LinkFont() const { return linkFont_; }
    void SetLinkFont(const TCreditsFont& font) { linkFont_ = font; }
    TCreditsFont AnchorFont() const { return anchorFont_; }
    void SetAnchorFont(const TCreditsFont& font) { anchorFont_ = font; }
    QImage BackgroundImage() const { return backgroundImage_; }
    void SetBackgroundImage(const QImage& image);
    QImage ForegroundImage() const { return foregroundImage_; }
    void SetForegroundImage(const QImage& image);

    void SetClock(Clock clock); // restarts the count of steps at 0

    // Steps taken since the clock started.
    qint64 Steps() const;
    int BlockHeight() const;
    // Steps in one pass, and where the block's top is after `steps` steps.
    int PassLength() const;
    int BlockTop(qint64 steps) const;
    int BlockTop() const { return BlockTop(Steps()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartCount(qint64 fromStep);
    void updateTimer();
    void onTick();
    void paintBlends(QPainter& painter, const QRect& inner) const;

    QStringList credits_;
    bool animate_ = true;
    int intervalMs_ = 50;
    TScrollDirection direction_ = sdForward;
    TSmoothParts smooth_ = {};
    int smoothTop_ = 0;
    int smoothBottom_ = 0;
    int textOffset_ = 0;
    TTextAlign textAlign_ = taLeft;
    QColor color_;
    QColor borderColor_;
    bool showBorder_ = true;
    TCreditsFont font_;
    TCreditsFont linkFont_;
    TCreditsFont anchorFont_;
    QImage backgroundImage_;
    QImage foregroundImage_;

    Clock clock_;
    qint64 originMs_ = 0;   // clock reading at which originStep_ was reached
    qint64 originStep_ = 0; // steps counted before originMs_
    qint64 paintedStep_ = -1;
    QTimer* timer_;
};
