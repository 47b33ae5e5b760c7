// The command-line driver shared by every module's resource generator:
//
//   <generator> --out DIR
//
// calls make_set, then writes each resource into DIR together with a
// manifest (one "id TYPE file" line each) and a resource script for windres.
#pragma once

#include "tools/resgen/resource_set.h"

int RunResourceGenerator(int argc, char** argv, void (*make_set)(ResourceSet& set));
