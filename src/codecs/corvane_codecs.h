/* The codec layer's C interface: WSQ, JPEG 2000, lossless JPEG, bi-level and Group 4 images, and their
 * utilities. */
#ifndef CORVANE_CODECS_H
#define CORVANE_CODECS_H

#if __has_include("wsq.h")
#include "wsq.h"
#endif
#if __has_include("jpeg2000.h")
#include "jpeg2000.h"
#endif
#if __has_include("jpegl.h")
#include "jpegl.h"
#endif
#if __has_include("bilevel.h")
#include "bilevel.h"
#endif
#if __has_include("codec_util.h")
#include "codec_util.h"
#endif

#endif
