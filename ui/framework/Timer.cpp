/*
 * Hands the parent to QTimer; timing and signals stay Qt's own.
 */
#include "ui/framework/Timer.h"

CTimer::CTimer(QObject* parent) : QTimer(parent) {}
