#pragma once

// The window icon and the logo row, from the shipped images. Per platform.

// Sets the window's icon from images/bond.ico. Without a usable file the
// window keeps the default icon.
void set_window_icon();

// Adds the top row: the logo from images/lgfin.png at 128 by 64 of the
// window's units (as many pixels of the screen as its scale makes them), or
// the red notice when there is no usable file.
void add_logo_row();
