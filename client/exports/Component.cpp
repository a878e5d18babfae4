// The component's shared library: the subsystem libraries are linked into it
// whole; this file only gives the library a translation unit of its own.
namespace vantrel {
namespace Vexlink {
namespace detail {
void componentAnchor() {}
}  // namespace detail
}  // namespace Vexlink
}  // namespace vantrel
