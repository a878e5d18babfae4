// The CONNECT tunnel filters: finish a tunnel on the proxy's 200, answer its
// 407, and retry a tunnel whose TLS could not start.
#pragma once

#include "engine/HTUtils.h"

int HTTunnelFilter(HTRequest* request, HTResponse* response, void* param, int status);
int HTTunnelAuthFilter(HTRequest* request, HTResponse* response, void* param, int status);
int HTTunnelRetryFilter(HTRequest* request, HTResponse* response, void* param, int status);
