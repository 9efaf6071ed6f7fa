#include "ViewController.h"

#include <cstdlib>

namespace helper {

void ViewController::viewDidLoad() {
  ViewControllerBase::viewDidLoad();
  center(window());
}

void ViewController::setRepresentedObject(void* object) {
  ViewControllerBase::setRepresentedObject(object);
}

void ViewController::okButtonClicked(void*) { std::exit(1); }

void ViewController::cancelButtonClicked(void*) { std::exit(0); }

}  // namespace helper
