// The 3D interfaces: a buffer's 3D parameters and the device's listener,
// kept as state, and the gains the mixer takes from them. A deferred set
// waits in the "as set" copy (which Get answers) until the listener
// commits; an immediate one is in force at once, after the sink has mixed
// what played under the old one.
#include <algorithm>
#include <cmath>

#include "platform/dsound/dsound_state.h"

namespace platform {
namespace dsound {

namespace {

bool dsoundFinite(const D3DVECTOR_DS& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool dsoundValid(const DS3DBUFFER& p) {
  return p.dwSize == kDs3DBufferSize && dsoundFinite(p.vPosition) && dsoundFinite(p.vVelocity) &&
         dsoundFinite(p.vConeOrientation) && p.dwInsideConeAngle <= 360 &&
         p.dwOutsideConeAngle <= 360 && p.lConeOutsideVolume >= DSBVOLUME_MIN &&
         p.lConeOutsideVolume <= DSBVOLUME_MAX && p.flMinDistance > 0.0f &&
         p.flMaxDistance > 0.0f && std::isfinite(p.flMinDistance) &&
         std::isfinite(p.flMaxDistance) && p.dwMode <= DS3DMODE_DISABLE;
}

// The factors' ranges: distance above 0, rolloff and Doppler 0..10.
bool dsoundValid(const DS3DLISTENER& p) {
  auto factor = [](float f) { return f >= 0.0f && f <= 10.0f; };
  return p.dwSize == kDs3DListenerSize && dsoundFinite(p.vPosition) && dsoundFinite(p.vVelocity) &&
         dsoundFinite(p.vOrientFront) && dsoundFinite(p.vOrientTop) && p.flDistanceFactor > 0.0f &&
         std::isfinite(p.flDistanceFactor) && factor(p.flRolloffFactor) &&
         factor(p.flDopplerFactor);
}

bool dsoundApplyValid(uint32_t apply) { return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED; }

struct DsoundVec {
  double x, y, z;
};

DsoundVec dsoundVec(const D3DVECTOR_DS& v) { return DsoundVec{v.x, v.y, v.z}; }
double dsoundDot(const DsoundVec& a, const DsoundVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DsoundVec dsoundCross(const DsoundVec& a, const DsoundVec& b) {
  return DsoundVec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The listener's right, in the left-handed frame: top x front, with the
// front first made square to the top. An orientation that gives none (a
// zero vector, or a front along the top) keeps the default one's.
DsoundVec dsoundListenerRight(const DS3DLISTENER& l) {
  const DsoundVec top = dsoundVec(l.vOrientTop);
  DsoundVec front = dsoundVec(l.vOrientFront);
  const double topLength2 = dsoundDot(top, top);
  if (topLength2 > 0.0) {
    const double along = dsoundDot(front, top) / topLength2;
    front = DsoundVec{front.x - along * top.x, front.y - along * top.y, front.z - along * top.z};
  }
  const DsoundVec right = dsoundCross(top, front);
  const double length = std::sqrt(dsoundDot(right, right));
  if (!(length > 1e-12) || !std::isfinite(length)) return DsoundVec{1.0, 0.0, 0.0};
  return DsoundVec{right.x / length, right.y / length, right.z / length};
}

}  // namespace

SideGains spatialGains(const DS3DBUFFER& p, const DS3DLISTENER& l, bool muteAtMax) {
  SideGains out;
  if (p.dwMode == DS3DMODE_DISABLE) return out;
  double distance = 0.0;
  double lateral = 0.0;
  if (p.dwMode == DS3DMODE_HEADRELATIVE) {
    const DsoundVec at = dsoundVec(p.vPosition);
    distance = std::sqrt(dsoundDot(at, at));
    lateral = at.x;
  } else {
    const DsoundVec at{double(p.vPosition.x) - l.vPosition.x, double(p.vPosition.y) - l.vPosition.y,
                       double(p.vPosition.z) - l.vPosition.z};
    distance = std::sqrt(dsoundDot(at, at));
    lateral = dsoundDot(at, dsoundListenerRight(l));
  }
  double gain = 1.0;
  const double nearest = p.flMinDistance;
  const double farthest = std::max<double>(p.flMaxDistance, nearest);
  if (muteAtMax && distance > farthest) {
    gain = 0.0;
  } else if (distance > nearest) {
    gain = std::pow(nearest / std::min(distance, farthest), double(l.flRolloffFactor));
  }
  const double side = distance > 0.0 ? std::min(1.0, std::max(-1.0, lateral / distance)) : 0.0;
  out.left = float(gain * (side > 0.0 ? 1.0 - side : 1.0));
  out.right = float(gain * (side < 0.0 ? 1.0 + side : 1.0));
  return out;
}

Buffer3D::Buffer3D(Buffer* buffer) : m_buffer(buffer) {
  m_buffer->addRefLocked();
  ++shared().live;
}

Buffer3D::~Buffer3D() { m_buffer->Release(); }

uint32_t Buffer3D::AddRef() {
  Guard g(shared().lock);
  return ++m_refs;
}

uint32_t Buffer3D::Release() {
  Shared& s = shared();
  uint32_t left;
  {
    Guard g(s.lock);
    left = --m_refs;
    if (left == 0) {
      m_buffer->iface3D = nullptr;
      --s.live;
    }
  }
  if (left == 0) delete this;
  return left;
}

HRESULT Buffer3D::GetAllParameters(DS3DBUFFER* out) {
  if (!out || out->dwSize != kDs3DBufferSize) return DSERR_INVALIDPARAM;
  Guard g(shared().lock);
  *out = m_buffer->params3D;
  return DS_OK;
}

HRESULT Buffer3D::SetAllParameters(const DS3DBUFFER* in, uint32_t apply) {
  if (!in || !dsoundValid(*in) || !dsoundApplyValid(apply)) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  m_buffer->params3D = *in;
  if (apply == DS3D_IMMEDIATE) {
    if (m_buffer->unheard()) mixUpToNow(s);
    m_buffer->committed3D = *in;
  }
  return DS_OK;
}

HRESULT Buffer3D::SetPosition(float x, float y, float z, uint32_t apply) {
  const D3DVECTOR_DS at{x, y, z};
  if (!dsoundFinite(at) || !dsoundApplyValid(apply)) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  m_buffer->params3D.vPosition = at;
  if (apply == DS3D_IMMEDIATE) {
    if (m_buffer->unheard()) mixUpToNow(s);
    m_buffer->committed3D.vPosition = at;
  }
  return DS_OK;
}

Listener::Listener(Buffer* primary) : m_primary(primary) {
  m_primary->addRefLocked();
  ++shared().live;
}

Listener::~Listener() { m_primary->Release(); }

uint32_t Listener::AddRef() {
  Guard g(shared().lock);
  return ++m_refs;
}

uint32_t Listener::Release() {
  Shared& s = shared();
  uint32_t left;
  {
    Guard g(s.lock);
    left = --m_refs;
    if (left == 0) {
      m_primary->device->listener = nullptr;
      --s.live;
    }
  }
  if (left == 0) delete this;
  return left;
}

HRESULT Listener::GetAllParameters(DS3DLISTENER* out) {
  if (!out || out->dwSize != kDs3DListenerSize) return DSERR_INVALIDPARAM;
  Guard g(shared().lock);
  *out = m_primary->device->listenerPending;
  return DS_OK;
}

HRESULT Listener::SetAllParameters(const DS3DLISTENER* in, uint32_t apply) {
  if (!in || !dsoundValid(*in) || !dsoundApplyValid(apply)) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  Device* device = m_primary->device;
  device->listenerPending = *in;
  if (apply == DS3D_IMMEDIATE) {
    mixUpToNow(s);
    s.committedListener = device->listenerCommitted = *in;
  }
  return DS_OK;
}

HRESULT Listener::CommitDeferredSettings() {
  Shared& s = shared();
  Guard g(s.lock);
  Device* device = m_primary->device;
  mixUpToNow(s);
  s.committedListener = device->listenerCommitted = device->listenerPending;
  for (Buffer* b : s.buffers) {
    if (b->device == device) b->committed3D = b->params3D;
  }
  ++s.listenerCommits;
  return DS_OK;
}

}  // namespace dsound

namespace test {

DS3DBUFFER committed3DBuffer(IDirectSoundBuffer* buffer) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  const dsound::Buffer* b = dsound::findBuffer(s, buffer);
  return b ? b->committed3D : dsound::default3DBuffer();
}

}  // namespace test
}  // namespace platform
