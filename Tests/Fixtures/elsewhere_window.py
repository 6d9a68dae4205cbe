#!/usr/bin/python3
# A plain window of a program of its own, named "qarvo elsewhere", that takes the keyboard focus
# when clicked: where a test's user was before coming back to the program. Prints "ready" once
# mapped and runs until it is killed.
from Xlib import X, Xutil, display

d = display.Display()
screen = d.screen()
window = screen.root.create_window(1200, 700, 240, 120, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                   background_pixel=screen.black_pixel,
                                   event_mask=X.KeyPressMask | X.ButtonPressMask | X.FocusChangeMask)
window.set_wm_name("qarvo elsewhere")
# Where asked to be: a window manager places a window elsewhere unless the program chose the spot.
window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.PPosition, x=1200, y=700)
window.set_wm_hints(flags=Xutil.InputHint, input=1)
window.map()
d.sync()
print("ready", flush=True)
while True:
    d.next_event()
