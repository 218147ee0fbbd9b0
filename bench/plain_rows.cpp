// The floor of the memory benchmark: a plain Qt window of the same size that
// shows a title bar and the given number of rows (two labels each) in a
// scroll area, and stays open until it is closed.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 14;
    QSize size(800, 700);
    for (const QString &a : app.arguments()) {
        if (a.startsWith(QLatin1String("--rows=")))
            rows = a.mid(7).toInt();
        else if (a.startsWith(QLatin1String("--size="))) {
            const QStringList wh = a.mid(7).split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        }
    }
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Home"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(50);
    box->addWidget(title);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->setAlignment(Qt::AlignTop);
    for (int i = 0; i < rows; ++i) {
        auto *row = new QWidget;
        row->setFixedHeight(50);
        auto *line = new QHBoxLayout(row);
        line->addWidget(new QLabel(QStringLiteral("Light %1").arg(i + 2)), 1);
        line->addWidget(new QLabel(QStringLiteral("0")));
        list->addWidget(row);
    }
    scroll->setWidget(content);
    box->addWidget(scroll);
    window.resize(size);
    window.show();
    return app.exec();
}
