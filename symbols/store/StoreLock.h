// The one recursive lock of the symbol store. Every public store operation
// holds it for its whole run; other subsystems hold it around sequences of
// store queries to see one consistent state. Lock order: the device lock
// first, then this one; no store operation takes the device lock.
#pragma once

class QRecursiveMutex;

// Created during static initialisation and never destroyed.
QRecursiveMutex* SymbolStoreLock();
