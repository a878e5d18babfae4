// The Array class's element filling, shared with the engine's array factory
// for array literals.
#pragma once

#include "script/core/Engine.h"

// Gives the array the values as its elements 0, 1, ... and their count as
// its length.
void jsFillArray(sRunEngine* engine, sObject* array, sStaticArgs* values);
