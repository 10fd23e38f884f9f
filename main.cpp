#include "core/App.h"

#include "platform/Runtime.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication runtime(argc, argv);
    App& app = App::instance();
    return platform::run(app);
}
