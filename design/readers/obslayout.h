// Field kinds of the observation layouts (obslayout.cpp), shared with the fetch.
#pragma once

#include "design/readers/readers.h"

enum zobsfield { zobs_num, zobs_resp, zobs_fmt, zobs_clsnum, zobs_clschar };
