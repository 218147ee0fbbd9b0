// The floor of the cold-start benchmark: a window with one label that closes
// as soon as it has been painted once.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace {

class TPaintedOnce : public QObject
{
protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("kavro"));
    TPaintedOnce painted;
    label.installEventFilter(&painted);
    label.resize(800, 700);
    label.show();
    return app.exec();
}
