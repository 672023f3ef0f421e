#pragma once
// The text form of any object that is an animated value, for callers that
// hold it through another interface (a value interface, a base class).

#include <string>

#include "animation/AnimGeneral.h"
#include "platform/rtl/SysUtils.h"

// The object's animated-value interface; raises EInvalidCast when it has none.
template <class T>
IAnimatedObject* AnimatedObjectOf(T* Object) {
  IAnimatedObject* Animated = dynamic_cast<IAnimatedObject*>(Object);
  if (Animated == nullptr) throw EInvalidCast("Invalid class typecast");
  return Animated;
}

template <class T>
std::string GetAnimatedValueText(T* Object) {
  return AnimatedObjectOf(Object)->GetAsText();
}

template <class T>
void SetAnimatedValueText(T* Object, const std::string& Text) {
  AnimatedObjectOf(Object)->SetAsText(Text);
}
