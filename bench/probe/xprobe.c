// SPDX-License-Identifier: GPL-3.0-or-later
/* Watches a window on an X server from outside the program that draws it:
 * keys are typed with XTest, pictures are seen as XDamage events, and what a
 * picture shows is read back with XGetImage.
 *
 *   xprobe first NAME         the first picture drawn in the window named NAME:
 *                             milliseconds from the window's mapping, and how
 *                             many blank pictures came before it
 *   xprobe levels NAME KEYS   in the game's level select (at scale 2): KEYS
 *                             cursor keys (left, right, right, left, ...);
 *                             for each, the time from the key to the first
 *                             damage and to the damage that shows the
 *                             finished change, and the pictures in between
 *   xprobe keys NAME KEYS     any window: the time from each key to its first damage
 *
 * Prints one line per key and a summary line. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static Window findNamed(Display* d, Window w, const char* name) {
    char* title = NULL;
    if (XFetchName(d, w, &title) && title) {
        int same = strcmp(title, name) == 0;
        XFree(title);
        if (same) return w;
    }
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = findNamed(d, children[i], name);
        if (children) XFree(children);
    }
    return found;
}

static Window waitForWindow(Display* d, const char* name, double timeoutMs) {
    const double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        Window w = findNamed(d, DefaultRootWindow(d), name);
        XWindowAttributes a;
        if (w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
        struct timespec pause = {0, 200000};
        nanosleep(&pause, NULL);
    }
    return 0;
}

static int damageBase;

/* Waits up to `ms` for a damage event on the window; its time, or -1. */
static double nextDamage(Display* d, double ms) {
    const double end = nowMs() + ms;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damageBase + XDamageNotify) {
                const double t = nowMs();
                XDamageSubtract(d, ((XDamageNotifyEvent*)&e)->damage, None, None);
                return t;
            }
        }
        if (nowMs() >= end) return -1;
        struct timespec pause = {0, 100000};
        nanosleep(&pause, NULL);
    }
}

static void typeKey(Display* d, KeySym key) {
    const KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

/* The level select as shown: which words are yellow (bit 0 EASY, 1 NORMAL, 2
 * HARD) and a hash of the LEVEL line's dots. Text row r, column c at scale 2
 * lie at x = 16 (c - 1), y = 32 (r - 1). */
typedef struct {
    int highlighted;
    uint64_t levelLine;
} Shown;

static int yellowIn(XImage* img, int x0, int width) {
    int yellow = 0;
    for (int y = 0; y < img->height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 60) ++yellow;
        }
    return yellow;
}

static Shown readLevels(Display* d, Window w) {
    Shown s = {0, 1469598103934665603ull};
    XImage* words = XGetImage(d, w, 0, 352, 1280, 32, AllPlanes, ZPixmap);
    XImage* line = XGetImage(d, w, 512, 416, 160, 32, AllPlanes, ZPixmap);
    if (words) {
        if (yellowIn(words, 224, 128) > 20) s.highlighted |= 1;
        if (yellowIn(words, 480, 192) > 20) s.highlighted |= 2;
        if (yellowIn(words, 784, 128) > 20) s.highlighted |= 4;
        XDestroyImage(words);
    }
    if (line) {
        for (int y = 0; y < line->height; ++y)
            for (int x = 0; x < line->width; ++x) s.levelLine = (s.levelLine ^ XGetPixel(line, x, y)) * 1099511628211ull;
        XDestroyImage(line);
    }
    return s;
}

static int compareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double median(double* v, int n) {
    qsort(v, n, sizeof *v, compareDoubles);
    return n ? v[n / 2] : 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xprobe first|levels|keys NAME [KEYS]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    int event, error, major, minor;
    if (!d || !XDamageQueryExtension(d, &damageBase, &error) ||
        !XTestQueryExtension(d, &event, &error, &major, &minor)) {
        fprintf(stderr, "xprobe: no display with the DAMAGE and XTEST extensions\n");
        return 1;
    }
    const double started = nowMs();
    Window w = waitForWindow(d, argv[2], 20000);
    if (!w) {
        fprintf(stderr, "xprobe: no window named %s\n", argv[2]);
        return 1;
    }
    const double mapped = nowMs();
    XDamageCreate(d, w, XDamageReportNonEmpty);
    XSync(d, False);
    if (strcmp(argv[1], "first") == 0) {
        // The server's own clearing of the newly mapped window is a damage too:
        // every blank picture before the first drawn one is counted.
        int blank = 0;
        for (double t; (t = nextDamage(d, 10000)) >= 0;) {
            XWindowAttributes a;
            XGetWindowAttributes(d, w, &a);
            XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
            long lit = 0;
            for (int y = 0; img && y < img->height; y += 2)
                for (int x = 0; x < img->width; x += 2) lit += (XGetPixel(img, x, y) & 0xFFFFFF) != 0;
            if (img) XDestroyImage(img);
            if (lit) {
                printf("first drawn picture: %.1f ms after the window was seen mapped, after %d blank ones\n",
                       t - mapped, blank);
                return 0;
            }
            ++blank;
        }
        printf("no drawn picture within 10 s, %d blank ones\n", blank);
        return 0;
    }
    const int keys = argc > 3 ? atoi(argv[3]) : 20;
    const int levels = strcmp(argv[1], "levels") == 0;
    static double first[1000], finished[1000];
    int between = 0, n = 0, choice = 1;
    Shown before = levels ? readLevels(d, w) : (Shown){0, 0};
    while (nextDamage(d, 300) >= 0) {
    }
    for (int k = 0; k < keys && k < 1000; ++k) {
        const KeySym key = (k % 4 == 0 || k % 4 == 3) ? XK_Left : XK_Right;
        choice += key == XK_Left ? (choice > 0 ? -1 : 0) : (choice < 2 ? 1 : 0);
        Shown seen[64];
        double at[64];
        int damages = 0;
        const double sent = nowMs();
        typeKey(d, key);
        for (double t; damages < 64 && (t = nextDamage(d, 250)) >= 0; ++damages) {
            at[damages] = t - sent;
            if (levels) seen[damages] = readLevels(d, w);
        }
        const Shown after = levels ? readLevels(d, w) : (Shown){0, 0};
        first[n] = damages ? at[0] : -1;
        finished[n] = -1;
        int inBetween = 0;
        for (int i = 0; i < damages; ++i) {
            if (!levels) {
                finished[n] = at[0];
                break;
            }
            const int isAfter = seen[i].highlighted == after.highlighted && seen[i].levelLine == after.levelLine;
            const int isBefore = seen[i].highlighted == before.highlighted && seen[i].levelLine == before.levelLine;
            if (isAfter && finished[n] < 0) finished[n] = at[i];
            if (!isAfter && !isBefore) ++inBetween;
        }
        if (levels && after.highlighted != 1 << choice) fprintf(stderr, "xprobe: key %d left the select elsewhere\n", k);
        printf("key %d: %d pictures, first after %.2f ms, the finished one after %.2f ms, %d in between\n", k + 1,
               damages, first[n], finished[n], inBetween);
        between += inBetween;
        ++n;
        before = after;
        struct timespec pause = {0, 50000000};
        nanosleep(&pause, NULL);
    }
    double worst = 0;
    for (int i = 0; i < n; ++i) worst = finished[i] > worst ? finished[i] : worst;
    const double medianFirst = median(first, n), medianFinished = median(finished, n);
    printf("%s: %d keys, first picture median %.2f ms, finished picture median %.2f ms, worst %.2f ms, "
           "%d pictures in between\n",
           argv[2], n, medianFirst, medianFinished, worst, between);
    return 0;
}
