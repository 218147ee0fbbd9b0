/*
 * Keeps the registered controller in one file-local pointer, which stays nullptr until setInstance
 * runs.
 */
#include "controller_interface.h"

namespace {
IkavroController *s_instance = nullptr;
}

IkavroController *IkavroController::instance()
{
    return s_instance;
}

void IkavroController::setInstance(IkavroController *controller)
{
    s_instance = controller;
}
