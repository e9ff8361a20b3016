// The program core of a program that drives game cores of its own (the
// tests, the benchmarks): the one the main window's timer messages advance
// is whichever it installed last.
#pragma once

class GameCore;

// Null: timer messages advance no core.
void installProgramCore(GameCore* core);
