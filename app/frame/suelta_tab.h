// Tab and Shift+Tab out of a grid. A Qt item view keeps Tab for itself by default: it moves from
// cell to cell, and an open cell editor hands Tab to the next cell's editor, so the controls
// after the grid cannot be reached from the keyboard. A grid given to suelta_tab passes Tab and
// Shift+Tab on to the next and previous control of its window instead; an open cell editor is
// written first, exactly as when a button acts (the cell's value goes to the model, which keeps
// or refuses it). Arrow keys, Enter and the edit keys keep working on the cells as before.
#pragma once

class QAbstractItemView;

namespace qv::ui {

// One line per grid, in the screen's constructor (crea_lista, frame/vistas.h, does it for its
// lists).
void suelta_tab(QAbstractItemView* rejilla);

}  // namespace qv::ui
