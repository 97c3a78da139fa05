#pragma once

#include "core/texts/textengine.h"

#include <QPointer>
#include <QWidget>

namespace tl::core {

// Sets captions, hints, grid column titles and widths and list items on a
// window's widgets, found by their object names. The window's own name stands
// for its title. Names that the window does not have are skipped.
class WidgetTextSink final : public ITextSink
{
public:
    explicit WidgetTextSink(QWidget *root);

    void setCaption(const QString &object, const QString &text) override;
    void setHint(const QString &object, const QString &text) override;
    void setColumnTitle(const QString &grid, int column, const QString &text) override;
    void setColumnWidth(const QString &grid, int column, int width) override;
    void setItems(const QString &object, const QStringList &items, int selected) override;

private:
    QObject *find(const QString &object) const;
    QPointer<QWidget> m_root;
};

} // namespace tl::core
