#!/usr/bin/python3
# A drop target that speaks X Direct Save and nothing else, for the answers a file manager never
# provokes: it shows a window at X,Y, takes the drop, writes URI into the source's XdndDirectSave0
# property and asks for the XdndDirectSave0 target. It prints "proposed NAME" (what the source
# offered) and "answer A" (what it answered), then ends.
#   xds_drop_target.py X Y URI [--early] [--nul] [--unfinished]
# --early also asks while the pointer first hovers, before anything is written (as PCManFM's drag
# motion does), and prints "early A" first; --nul writes the URI with a NUL after it, as GTK
# programs do; --unfinished never tells the source the drop is finished (as a receiver stuck in an
# error box) and runs until it is killed.
import sys

from Xlib import X, Xatom, Xutil, display
from Xlib.protocol import event

x, y, uri = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].encode()
flags = set(sys.argv[4:])
if "--nul" in flags:
    uri += b"\0"
d = display.Display()
atom = lambda name: d.intern_atom(name)
screen = d.screen()
window = screen.root.create_window(x, y, 300, 200, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                   background_pixel=screen.white_pixel, event_mask=X.PropertyChangeMask)
window.set_wm_name("xds drop target")
# Where asked to be: a window manager places a window elsewhere unless the program chose the spot.
window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.PPosition, x=x, y=y)
window.change_property(atom("XdndAware"), Xatom.ATOM, 32, [5])
window.map()
d.sync()
print("ready", flush=True)


def send(to, kind, data):
    message = event.ClientMessage(window=to, client_type=atom(kind), data=(32, data + [0] * (5 - len(data))))
    to.send_event(message)
    d.flush()


def ask(into, time):
    global pending
    pending = into
    window.convert_selection(atom("XdndSelection"), atom("XdndDirectSave0"), atom(into), time)
    d.flush()


source = None
pending = None
askedEarly = "--early" not in flags
while True:
    e = d.next_event()
    if e.type == X.ClientMessage:
        kind = d.get_atom_name(e.client_type)
        words = e.data[1]
        source = d.create_resource_object("window", words[0])
        if kind == "XdndPosition":
            if not askedEarly:
                askedEarly = True
                ask("XDS_EARLY", X.CurrentTime)
            # Accepted anywhere in the window, as a copy.
            send(source, "XdndStatus", [window.id, 1, 0, 0, atom("XdndActionCopy")])
        elif kind == "XdndDrop":
            offered = source.get_full_property(atom("XdndDirectSave0"), X.AnyPropertyType)
            print("proposed", offered.value.decode() if offered else "", flush=True)
            source.change_property(atom("XdndDirectSave0"), atom("text/plain"), 8, uri)
            ask("XDS_ANSWER", words[2])
    elif e.type == X.SelectionNotify:
        into = pending
        value = window.get_full_property(e.property, X.AnyPropertyType) if e.property else None
        told = value.value.decode() if value else "(refused)"
        if into == "XDS_EARLY":
            print("early", told, flush=True)
            continue
        print("answer", told, flush=True)
        if "--unfinished" in flags:
            continue
        send(source, "XdndFinished", [window.id, 0, 0])
        break
