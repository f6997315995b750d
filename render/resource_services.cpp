/*
 * Keeps the connected services in one static object and forwards calls to them, skipping a service
 * that is null.
 */
#include "render/resource_services.h"

#include "platform/clock.h"

ResourceServices& resourceServices() {
  static ResourceServices services;
  return services;
}

void resourceProgressStep(int stage, float fraction) {
  if (ResourceGameCoreService* core = resourceServices().gameCore) core->progressStep(stage, fraction);
}

bool resourcesInDebugExit() {
  const ResourceApplicationService* application = resourceServices().application;
  return application && application->inDebugExit();
}

GameCoreSectionLock::GameCoreSectionLock() {
  ResourceGameCoreService* core = resourceServices().gameCore;
  if (!core) return;
  m_section = &core->loaderSection();
  while (!m_section->tryEnter()) platform::Sleep(5);
}

GameCoreSectionLock::~GameCoreSectionLock() {
  // Leaves the section stored at construction, without asking the services again; it is null when
  // no game core was connected.
  if (m_section) m_section->leave();
}
