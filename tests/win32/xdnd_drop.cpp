// A drag source on the X display: drops file URIs at a point of the screen, as a file manager
// does, so that Wine hands the window underneath a real WM_DROPFILES. A Linux program.
//   xdnd-drop X Y URI...
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Both are set in main before any helper uses them.
Display* display;
Window source;

Atom Intern(const char* name) {
  return XInternAtom(display, name, False);
}

// Sends one XDND message: a client message of five 32-bit values, the first of which is the source
// window in every call here. The flush puts it on the wire at once instead of leaving it in Xlib's
// buffer.
void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

bool IsAware(Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Only the presence of the property is tested: a window without it reports the type None. The
  // version stored in it is not looked at.
  const bool aware =
      XGetWindowProperty(display, window, Intern("XdndAware"), 0, 1, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      type != None;
  if (data != nullptr) XFree(data);
  return aware;
}

// The innermost window under the point that takes drops.
Window DropTarget(int x, int y) {
  Window root = DefaultRootWindow(display);
  Window found = None;
  Window at = root;
  // Each round steps into the child that holds the point, until there is none. An aware window
  // does not end the walk, as a deeper one may be aware too: with an unaware frame, an aware
  // window in it and an unaware child in that, the middle one is returned.
  for (;;) {
    Window child = None;
    int cx, cy;
    if (!XTranslateCoordinates(display, root, at, x, y, &cx, &cy, &child) || child == None) break;
    if (IsAware(child)) found = child;
    at = child;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: xdnd-drop X Y URI...\n");
    return 2;
  }
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xdnd-drop: no display\n");
    return 1;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  std::string uris;
  // The text/uri-list format ends each line with CR LF, the last one included.
  for (int i = 3; i < argc; ++i) uris += std::string(argv[i]) + "\r\n";

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = Intern("XdndSelection");
  const Atom uri_list = Intern("text/uri-list");
  const Atom copy = Intern("XdndActionCopy");
  // The target fetches the URIs through this selection, so it must be owned before the first
  // message announces the drag.
  XSetSelectionOwner(display, selection, source, CurrentTime);

  const Window target = DropTarget(x, y);
  if (target == None) {
    std::fprintf(stderr, "xdnd-drop: nothing at %d,%d takes drops\n", x, y);
    return 1;
  }
  // The top byte holds the protocol version, 5. The lowest bit stays clear, which says that the
  // types offered, at most three, are all in this message.
  Send(target, Intern("XdndEnter"), static_cast<long>(source), 5L << 24,
       static_cast<long>(uri_list), 0, 0);
  // The point is packed into one value, x in the upper 16 bits and y in the lower: 100,50 gives
  // 100 * 65536 + 50 = 6553650.
  Send(target, Intern("XdndPosition"), static_cast<long>(source), 0,
       (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(copy));

  bool dropped = false;
  // At most 1000 rounds with a sleep of 10 ms each, so the target has about ten seconds to finish.
  for (int waited = 0; waited < 1000; ++waited) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == Intern("XdndStatus")) {
        // A target may send more than one status; the drop goes out on the first that accepts, and
        // later ones change nothing.
        if (!dropped) {
          // The lowest bit tells whether the target would take the drop at this point.
          if ((event.xclient.data.l[1] & 1) == 0) {
            std::fprintf(stderr, "xdnd-drop: the target refuses the drop\n");
            Send(target, Intern("XdndLeave"), static_cast<long>(source), 0, 0, 0, 0);
            return 1;
          }
          Send(target, Intern("XdndDrop"), static_cast<long>(source), 0, CurrentTime, 0, 0);
          dropped = true;
        }
      } else if (event.type == SelectionRequest) {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor that the conversion was refused. It stays so for a type not
        // handled below, and the reply is sent either way, so that the requestor is not left
        // waiting.
        reply.xselection.property = None;
        if (request.target == uri_list) {
          XChangeProperty(display, request.requestor, request.property, uri_list, 8,
                          PropModeReplace, reinterpret_cast<const unsigned char*>(uris.data()),
                          static_cast<int>(uris.size()));
          reply.xselection.property = request.property;
        } else if (request.target == Intern("TARGETS")) {
          // Xlib takes items of format 32 as an array of longs, which is the size an Atom has.
          const Atom targets[] = {uri_list};
          XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32,
                          PropModeReplace, reinterpret_cast<const unsigned char*>(targets), 1);
          reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
      } else if (event.type == ClientMessage &&
                 event.xclient.message_type == Intern("XdndFinished")) {
        // The source has to live until this message, because the target may still be asking for
        // the URIs after the drop.
        XCloseDisplay(display);
        return 0;
      }
    }
    usleep(10000);
  }
  std::fprintf(stderr, "xdnd-drop: the drop was not finished\n");
  return 1;
}
