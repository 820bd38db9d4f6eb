#pragma once

#include "services.h"

#include <QMimeData>
#include <QPointer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace platform {

// A picture on the clipboard, offered as PNG and BMP. The PNG starts on a
// worker thread the moment the picture is set, so the first paste finds it
// ready or nearly so; the BMP is made at its first request. Every paste after
// the first is served from memory.
class ImageMimeData final : public QMimeData {
    Q_OBJECT
public:
    explicit ImageMimeData(QImage image);
    ~ImageMimeData() override;
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mime) const override;

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mime, QMetaType type) const override;

private:
    QImage image_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    mutable std::shared_future<QByteArray> png_;
    mutable QByteArray bmp_;
};

// The clipboard through Qt (on X11: the CLIPBOARD selection; Qt hands it to a
// clipboard manager when the program ends).
//
// A clear takes effect once the current call chain has returned, unless a
// picture is set before then: clearing and setting is one change of owner,
// and setting the picture the clipboard already holds is none, so readers
// (clipboard managers, other tools) see each new picture once.
class QtClipboard final : public Clipboard {
public:
    // `beforeTaking` runs before each new picture takes the clipboard (the
    // X11 layer brings Qt's idea of the server time up to date there).
    explicit QtClipboard(std::function<void()> beforeTaking = {}) : beforeTaking_(std::move(beforeTaking)) {}
    void setImage(const QImage& image) override;
    QImage image() override;
    void clear() override;

private:
    QPointer<ImageMimeData> current_;
    std::function<void()> beforeTaking_;
    bool clearPending_ = false;
    QObject context_; // for the deferred clear, which must not outlive this
};

} // namespace platform
