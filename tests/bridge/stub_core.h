// Control interface of the test stand-in core (stub_core.cpp), reached by
// the tests with dlsym on the loaded stub.
#ifndef MORV_TESTS_BRIDGE_STUB_CORE_H
#define MORV_TESTS_BRIDGE_STUB_CORE_H

// What the stub's commands answer.
enum StubAnswer {
  kStubAnswerCanned = 0,  // {"stub" : "<command>","call" : "<number of the call>"}
  kStubAnswerNull = 1,    // a null pointer
  kStubAnswerEmpty = 2,   // the empty text
  kStubAnswerQuiet = 3,   // the canned text, without recording the call
};

extern "C" {
using StubResetFn = void (*)();
using StubSetModeFn = void (*)(int);
using StubCallCountFn = int (*)();
using StubCallNameFn = const char* (*)(int);
using StubCallArgcFn = int (*)(int);
using StubCallArgFn = const char* (*)(int, int);
using StubReplyBufferFn = const char* (*)();
}

#endif
