/*
 * Reads window titles straight from the X server. Each public function opens a connection, and the
 * Connection destructor closes it on every return path, so nothing is kept between calls. A
 * failure gives an empty result, which means a caller cannot tell a window without a title from a
 * display that could not be opened.
 */
#include "support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Connection {
    Display *display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

QString utf8Property(Display *display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The length 4096 counts 32-bit units, so up to 16384 bytes of title are read.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, utf8, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return {};
    // With a property of another type the call still succeeds but hands over no items, so type and
    // format are checked before the bytes are used.
    const QString text =
        type == utf8 && format == 8
            ? QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count))
            : QString();
    XFree(data);
    return text;
}

} // namespace

namespace X11Windows {

QString netWmName(quintptr window)
{
    Connection c;
    return c.display ? utf8Property(c.display, Window(window)) : QString();
}

QString wmName(quintptr window)
{
    Connection c;
    if (!c.display)
        return {};
    XTextProperty property{};
    if (!XGetWMName(c.display, Window(window), &property) || !property.value)
        return {};
    char **list = nullptr;
    int count = 0;
    QString text;
    // A positive result counts characters that could not be converted, and only negative values
    // are errors, so a partly converted title is still returned.
    if (Xutf8TextPropertyToTextList(c.display, &property, &list, &count) >= Success && count > 0)
        text = QString::fromUtf8(list[0]);
    if (list)
        XFreeStringList(list);
    // The list and the property value are separate Xlib allocations, and each needs its own
    // release function.
    XFree(property.value);
    return text;
}

QStringList topLevelNames()
{
    Connection c;
    QStringList names;
    if (!c.display)
        return names;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.display, DefaultRootWindow(c.display), &root, &parent, &children, &count))
        return names;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // Unmapped children are left out, so the result can be shorter than the tree.
        if (XGetWindowAttributes(c.display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            const QString name = utf8Property(c.display, children[i]);
            if (!name.isEmpty())
                names << name;
        }
    }
    if (children)
        XFree(children);
    return names;
}

} // namespace X11Windows
