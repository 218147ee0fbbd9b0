/*
 * Keeps one process-wide function that supplies the camera environment; environment() calls it, or
 * gives defaults when none is set.
 */
#include "camera_environment.h"

namespace kavro::camera {

namespace {
std::function<TCameraEnvironment()> &source()
{
    static std::function<TCameraEnvironment()> s;
    return s;
}
} // namespace

void setEnvironmentSource(std::function<TCameraEnvironment()> s)
{
    source() = std::move(s);
}

TCameraEnvironment environment()
{
    return source() ? source()() : TCameraEnvironment();
}

} // namespace kavro::camera
