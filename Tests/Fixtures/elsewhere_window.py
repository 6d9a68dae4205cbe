#!/usr/bin/python3
# A plain window of a program of its own, named "qarvo elsewhere", that takes the keyboard focus
# when clicked: where a test's user was before coming back to the program. With an argument, that
# text was copied there: the program holds the clipboard and hands the text to whoever pastes.
# Prints "ready" once mapped and runs until it is killed.
import sys

from Xlib import X, Xatom, Xutil, display
from Xlib.protocol import event

d = display.Display()
screen = d.screen()
window = screen.root.create_window(1200, 700, 240, 120, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                   background_pixel=screen.black_pixel,
                                   event_mask=X.KeyPressMask | X.ButtonPressMask | X.FocusChangeMask)
window.set_wm_name("qarvo elsewhere")
# Where asked to be: a window manager places a window elsewhere unless the program chose the spot.
window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.PPosition, x=1200, y=700)
window.set_wm_hints(flags=Xutil.InputHint, input=1)
copied = sys.argv[1].encode() if len(sys.argv) > 1 else None
targets = [d.intern_atom(name) for name in ("TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING")]


def hand_over(request):
    into = request.property or request.target
    if request.target == targets[0]:
        request.requestor.change_property(into, Xatom.ATOM, 32, targets)
    elif request.target in targets:
        request.requestor.change_property(into, request.target, 8, copied)
    else:
        into = X.NONE
    request.requestor.send_event(event.SelectionNotify(time=request.time, requestor=request.requestor,
                                                       selection=request.selection, target=request.target,
                                                       property=into))
    d.flush()


window.map()
if copied is not None:
    window.set_selection_owner(d.intern_atom("CLIPBOARD"), X.CurrentTime)
d.sync()
print("ready", flush=True)
while True:
    e = d.next_event()
    if e.type == X.SelectionRequest and copied is not None:
        hand_over(e)
