// The shape watermark editor TADD_SIGN_FORM ("Shape") on the shared editor frame: its own
// controls beside the preview, the preview's mouse for drawing, picking, moving and reshaping
// shapes (ShapeEditing), each edit one undo step of the frame.
#pragma once

#include "editors/EditorFrameOf.h"
#include "editors/ShapeControls.h"
#include "editors/ShapeEditing.h"
#include "layers/SignLayer.h"

class QKeyEvent;

namespace qv {

class KeyPreview;

class TADD_SIGN_FORM : public EditorFrameOf<TSignLayer> {
    Q_OBJECT
public:
    explicit TADD_SIGN_FORM(const EditorContext& context, QWidget* parent = nullptr);
    ~TADD_SIGN_FORM() override;

    ShapeControls& controls() const { return *controls_; }
    const ShapeEditing& editing() const { return editing_; }
    // The two drawing hints painted over the preview (shown once per program run).
    QWidget* hints() const { return hints_; }

public slots:
    void done(int result) override;
    void ADD_Sign_BUTTONClick();

protected:
    int editorKind() const override { return KindShape; }
    void showKindValues(TLayer& layer, int fromKey) override;
    void previewPressed(const PreviewMouse& mouse) override;
    void previewMoved(const PreviewMouse& mouse) override;
    void previewReleased(const PreviewMouse& mouse) override;
    void nudgeSelected(int dx, int dy) override;
    void addClicked() override { ADD_Sign_BUTTONClick(); }
    void editorClosing() override;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ShapeControlsHost controlsHost();
    ShapeMouse shapeMouse(const PreviewMouse& m) const;
    void prepareEditing();
    void apply(const ShapeStep& step);
    void finishShape();
    bool keyPreview(QKeyEvent* key);
    void showPreviewCursor();
    void showHints();
    void removeListEntry(int index);
    void endStep(bool& open);

    ShapeControls* controls_ = nullptr;
    ShapeEditing editing_;
    QWidget* hints_ = nullptr;
    KeyPreview* keys_ = nullptr;
    qint64 hintsPictureKey_ = 0;
    bool drawStepOpen_ = false;
    bool dragStepOpen_ = false;
};

}  // namespace qv
