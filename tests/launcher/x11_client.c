/* Another X client for the window tests, doing what a terminal, a hotkey daemon or the
 * window manager itself does to the player's window from outside:
 *   x11_client window              maps a small window of its own in the screen's lower right
 *                                  corner, prints its id and stays until it is killed (a
 *                                  window to give the focus to);
 *   x11_client grab-keyboard MS    grabs the keyboard for MS milliseconds, as a key binding
 *                                  does, and ungrabs it; prints "grabbed" once it holds it;
 *                                  status 1 if another client held it for 2 s;
 *   x11_client wait-for-manager    waits (5 s at most) until a window manager holds the root
 *                                  window's substructure redirection; status 1 if none does;
 *   x11_client focus-pointer-root  gives the focus back to the pointer root, as the server
 *                                  starts with it;
 *   x11_client fullscreen WINDOW   asks the window manager to show WINDOW full screen, as a
 *                                  key binding or a window menu does. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void SleepMilliseconds(long ms)
{
    struct timespec delay = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&delay, NULL);
}

static int MapWindow(Display *display)
{
    const int screen = DefaultScreen(display);
    const int x = DisplayWidth(display, screen) - 60, y = DisplayHeight(display, screen) - 60;
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, 40, 40, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XSizeHints hints;
    memset(&hints, 0, sizeof(hints));
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = hints.height = 40;
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, "Qel Test Other");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    printf("%lu\n", window);
    fflush(stdout);
    /* Until it is killed. */
    for (;;)
    {
        XEvent event;
        XNextEvent(display, &event);
    }
    return 0;
}

static int GrabKeyboard(Display *display, long ms)
{
    const Window root = DefaultRootWindow(display);
    for (int i = 0; i < 100; ++i)
    {
        if (XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess)
        {
            XSync(display, False);
            printf("grabbed\n");
            fflush(stdout);
            SleepMilliseconds(ms);
            XUngrabKeyboard(display, CurrentTime);
            XSync(display, False);
            return 0;
        }
        SleepMilliseconds(20);
    }
    fprintf(stderr, "the keyboard could not be grabbed\n");
    return 1;
}

static int WaitForManager(Display *display)
{
    /* Read from the root window's attributes, never tried: a client that selects the
     * redirection itself, even for a moment, may make a window manager starting meanwhile
     * find it taken and manage nothing. */
    const Window root = DefaultRootWindow(display);
    for (int i = 0; i < 100; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, root, &attributes) &&
            (attributes.all_event_masks & SubstructureRedirectMask))
            return 0;
        SleepMilliseconds(50);
    }
    fprintf(stderr, "no window manager\n");
    return 1;
}

/* The EWMH request: a _NET_WM_STATE message to the root
 * window that adds _NET_WM_STATE_FULLSCREEN, from a normal application. */
static int FullScreen(Display *display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = (long)XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(display, False);
    return 0;
}

int main(int argc, char **argv)
{
    Display *display = XOpenDisplay(NULL);
    if (!display || argc < 2)
    {
        fprintf(stderr, "usage: x11_client window | grab-keyboard MS | wait-for-manager | focus-pointer-root"
                        " | fullscreen WINDOW (with DISPLAY)\n");
        return 2;
    }
    int status = 2;
    if (strcmp(argv[1], "window") == 0)
        status = MapWindow(display);
    else if (strcmp(argv[1], "grab-keyboard") == 0 && argc == 3)
        status = GrabKeyboard(display, atol(argv[2]));
    else if (strcmp(argv[1], "wait-for-manager") == 0)
        status = WaitForManager(display);
    else if (strcmp(argv[1], "fullscreen") == 0 && argc == 3)
        status = FullScreen(display, (Window)strtoul(argv[2], NULL, 0));
    else if (strcmp(argv[1], "focus-pointer-root") == 0)
    {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        status = 0;
    }
    else
        fprintf(stderr, "unknown command '%s'\n", argv[1]);
    XCloseDisplay(display);
    return status;
}
